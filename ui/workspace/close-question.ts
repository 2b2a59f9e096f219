// The question before a tab with unsaved text closes: save it first, close it without saving,
// or keep it open. Enter saves and Escape keeps, through the keyboard map.
import { page } from '../page';

export type CloseAnswer = 'save' | 'discard' | 'cancel';

let answerPending: ((answer: CloseAnswer) => void) | null = null;

export function closeQuestionText(title: string): string {
  return `「${title}」有未保存的修改，关闭前是否保存？`;
}

export function isCloseQuestionOpen(): boolean {
  return answerPending !== null;
}

/** Answers the open question; does nothing when none is open. */
export function answerCloseQuestion(answer: CloseAnswer): void {
  const resolve = answerPending;
  if (!resolve) return;
  answerPending = null;
  page().closeModal.classList.add('hidden');
  resolve(answer);
}

export function askSaveBeforeClose(title: string): Promise<CloseAnswer> {
  // A second question replaces the first, which then keeps its tab.
  answerCloseQuestion('cancel');
  const { closeModal, closeDesc, closeSave } = page();
  closeDesc.textContent = closeQuestionText(title);
  closeModal.classList.remove('hidden');
  // Off the text, so that Enter cannot reach the editor before the keyboard map sees it.
  closeSave.focus();
  return new Promise((resolve) => {
    answerPending = resolve;
  });
}
