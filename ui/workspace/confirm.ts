// The confirmation dialog: a question answered only by its two buttons.
import { page } from '../page';

export function askConfirm(title: string, text: string): Promise<boolean> {
  const { confirmModal, confirmTitle, confirmDesc, confirmOk, confirmCancel } = page();
  confirmTitle.textContent = title;
  confirmDesc.textContent = text;
  confirmModal.classList.remove('hidden');
  return new Promise((resolve) => {
    const answer = (ok: boolean) => () => {
      confirmModal.classList.add('hidden');
      confirmOk.removeEventListener('click', onOk);
      confirmCancel.removeEventListener('click', onCancel);
      resolve(ok);
    };
    const onOk = answer(true);
    const onCancel = answer(false);
    confirmOk.addEventListener('click', onOk);
    confirmCancel.addEventListener('click', onCancel);
  });
}
