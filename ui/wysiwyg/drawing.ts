// What makes the rich-text editor draw a document as the preview draws it, beside the style
// sheet's rules: formulas (display ones in display style), and task items with their check boxes.
import { displayFormulaView, inlineFormulaView } from './formulas';
import { taskItemView } from './tasks';

export const wysiwygDrawing = [displayFormulaView, inlineFormulaView, taskItemView];
