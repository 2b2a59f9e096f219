// A step that sets one attribute of a node in place. ProseMirror's own attribute step goes
// through a replace, which checks the whole content of the node's parent against the schema: for
// a heading at the top level of a long document that is every block (about 7 ms at 1 MB, on each
// keystroke that moves a heading's id). A new attribute leaves the node's type, content and marks
// as they were, so its parent's content stays valid and the path down to it is copied unchecked.
import type { Node, Schema } from '@milkdown/prose/model';
import { Step, StepMap, StepResult, type Mappable } from '@milkdown/prose/transform';

const STEP_ID = 'velumenNodeAttribute';

export class NodeAttributeStep extends Step {
  constructor(
    readonly pos: number,
    readonly attr: string,
    readonly value: unknown,
  ) {
    super();
  }

  apply(doc: Node): StepResult {
    const node = this.pos >= 0 && this.pos < doc.content.size ? doc.nodeAt(this.pos) : null;
    if (node === null || node.isText) return StepResult.fail("No node at the attribute step's position");
    const $pos = doc.resolve(this.pos);
    let replaced = node.type.create({ ...node.attrs, [this.attr]: this.value }, node.content, node.marks);
    for (let depth = $pos.depth; depth >= 0; depth--) {
      const parent = $pos.node(depth);
      replaced = parent.copy(parent.content.replaceChild($pos.index(depth), replaced));
    }
    return StepResult.ok(replaced);
  }

  getMap(): StepMap {
    return StepMap.empty;
  }

  invert(doc: Node): Step {
    return new NodeAttributeStep(this.pos, this.attr, doc.nodeAt(this.pos)!.attrs[this.attr]);
  }

  map(mapping: Mappable): Step | null {
    const mapped = mapping.mapResult(this.pos, 1);
    return mapped.deletedAfter ? null : new NodeAttributeStep(mapped.pos, this.attr, this.value);
  }

  toJSON(): { stepType: string; pos: number; attr: string; value: unknown } {
    return { stepType: STEP_ID, pos: this.pos, attr: this.attr, value: this.value };
  }

  static fromJSON(_schema: Schema, json: { pos?: unknown; attr?: unknown; value?: unknown }): NodeAttributeStep {
    if (typeof json.pos !== 'number' || typeof json.attr !== 'string') throw new RangeError('Invalid input for NodeAttributeStep.fromJSON');
    return new NodeAttributeStep(json.pos, json.attr, json.value);
  }
}

Step.jsonID(STEP_ID, NodeAttributeStep);
