// The rich-text editor's formatting commands by name, as the syntax panel and the key map ask
// for them; kept apart from the editor, which is loaded only when it is built.
export const richTextCommands = [
  'bold', 'italic', 'strikethrough', 'inlineCode', 'heading1', 'heading2', 'heading3', 'heading4', 'heading5', 'heading6',
  'quote', 'bulletList', 'orderedList', 'taskList', 'link', 'image', 'codeBlock', 'rule', 'table',
] as const;

export type RichTextCommand = (typeof richTextCommands)[number];
