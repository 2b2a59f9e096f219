// What the workspace hands each surface when it builds it: the surfaces report their edits and
// scrolls through these and never import the workspace.
import { panesShown } from '../presentation/display-modes';
import { editorFontSize } from '../presentation/typography';
import { revealPreviewLine, syncPreviewScroll } from '../preview/pane';
import { refreshStatistics } from '../source/statistics';
import type { SourceSurroundings } from '../source/surroundings';
import { restoreSourcePlace, setSourceText, sourceDoc, sourcePlace, sourceText } from '../source/text';
import { isWysiwygActive, revealWysiwygHeading, runWysiwygCommand, type WysiwygSurroundings } from '../wysiwyg/mode';
import { richTextCommands, type RichTextCommand } from '../wysiwyg/command-names';
import type { WysiwygPictures } from '../wysiwyg/picture-hooks';
import { armAutosave } from './autosave';
import { activeDocument } from './document-list';
import { runContentChange, runContentChangeAfterFrame } from './pipeline';
import { refreshTabMark } from './tab-bar';
import { storePastedPicture } from './pictures';

export const sourceSurroundings: SourceSurroundings = {
  shownDocument: activeDocument,
  edited: runContentChange,
  typed: runContentChangeAfterFrame,
  scrolled: () => syncPreviewScroll(),
  richTextActive: isWysiwygActive,
  fontSize: editorFontSize,
  headingChosen(ordinal, line) {
    if (isWysiwygActive()) revealWysiwygHeading(ordinal);
    else if (panesShown().preview) revealPreviewLine(line);
  },
  storePicture: storePastedPicture,
  richTextCommand(name) {
    if ((richTextCommands as readonly string[]).includes(name)) runWysiwygCommand(name as RichTextCommand);
  },
};

export const wysiwygPictures: WysiwygPictures = {
  documentPath: () => activeDocument().path,
  store: storePastedPicture,
};

export const wysiwygSurroundings: WysiwygSurroundings = {
  sourceText,
  took(markdown) {
    setSourceText(markdown);
    const doc = activeDocument();
    doc.content = markdown;
    doc.dirty = true;
    refreshStatistics();
    refreshTabMark();
    armAutosave();
  },
  left: () => runContentChange(false),
  sourcePlace,
  restorePlace(place) {
    const shown = panesShown();
    restoreSourcePlace(place, shown.source);
    // The preview alone shows the same block; beside the source pane it follows the source's scroll.
    if (!shown.source && shown.preview) {
      revealPreviewLine(sourceDoc().lineAt(Math.min(place.top, sourceDoc().length)).number - 1);
    }
  },
};
