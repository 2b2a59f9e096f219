// A thread that parses a piece of a long text into its syntax tree (see markdown-tree.ts).
import { parsePiece, type TreePiece } from './tree';

self.onmessage = (event: MessageEvent<TreePiece>) => {
  let tree;
  try {
    tree = parsePiece(event.data);
  } catch {
    tree = null;
  }
  self.postMessage(tree);
};
