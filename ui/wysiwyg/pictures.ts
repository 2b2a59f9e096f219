// Pictures in the rich-text editor. Each is drawn from the file its address names, relative ones
// from the document's folder, through the host's local-file addresses as the preview draws them;
// the address itself, and so the Markdown, stays as written. A picture pasted from the clipboard
// is kept beside the document and inserted where the caret is once it has been written.
import { imageSchema } from '@milkdown/preset-commonmark';
import type { Node } from '@milkdown/prose/model';
import { Plugin } from '@milkdown/prose/state';
import type { EditorView, NodeView, NodeViewConstructor } from '@milkdown/prose/view';
import { $prose, $view } from '@milkdown/utils';
import { pastedPicture } from '../clipboard-pictures';
import { localFileAddress } from '../host';
import { localImagePath } from '../markdown/local-images';
import { folderOf, relativePicturePath } from '../paths';
import { wysiwygPictures } from './picture-hooks';

/** The address the engine loads for a picture's address as written. */
export function shownPictureAddress(src: string, documentPath: string | null): string {
  const path = localImagePath(src) ?? relativePicturePath(src, documentPath === null ? null : folderOf(documentPath));
  if (path === null) return src;
  try {
    return localFileAddress(path);
  } catch {
    return src;  // no host: the picture stays unresolved, as in the preview
  }
}

function pictureView(node: Node): NodeView {
  const dom = document.createElement('img');
  let current = node;
  const draw = (next: Node) => {
    current = next;
    const { src, alt, title } = next.attrs as { src: string; alt: string; title: string };
    dom.setAttribute('src', shownPictureAddress(src, wysiwygPictures()?.documentPath() ?? null));
    dom.setAttribute('alt', alt);
    if (title) dom.setAttribute('title', title);
    else dom.removeAttribute('title');
  };
  draw(node);
  return {
    dom,
    update: (next) => {
      if (next.type !== node.type) return false;
      if (!next.sameMarkup(current)) draw(next);
      return true;
    },
  };
}

const pictureViews = $view(imageSchema.node, (): NodeViewConstructor => (node) => pictureView(node));

const picturePaste = $prose(
  (ctx) =>
    new Plugin({
      props: {
        handlePaste: (view: EditorView, event: ClipboardEvent) => {
          const hooks = wysiwygPictures();
          if (hooks === null || !view.editable) return false;
          const picture = pastedPicture(event.clipboardData);
          if (picture === null) return false;
          event.preventDefault();
          const link = (address: string) => {
            if (view.isDestroyed) return;
            const image = imageSchema.type(ctx).create({ src: address, alt: '', title: '' });
            view.dispatch(view.state.tr.replaceSelectionWith(image).scrollIntoView());
          };
          void picture.then((found) => found && hooks.store(found, link));
          return true;
        },
      },
    }),
);

export const wysiwygPictureParts = [pictureViews, picturePaste];
