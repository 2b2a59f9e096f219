// A file whose decoding lost bytes, or whose text holds NUL characters, would be damaged by
// writing its text back: such a document is never autosaved, and an explicit save asks first.
import type { Decoding } from './document-list';

/** What the host reports with a read text. */
export interface ReadReport {
  encoding?: unknown;
  replaced?: unknown;
  nuls?: unknown;
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : 0;
}

/** The decoding of a read file when writing its text back would lose something; else null. */
export function decodingOf(report: ReadReport): Decoding | null {
  const replaced = count(report.replaced);
  const nuls = count(report.nuls);
  if (replaced === 0 && nuls === 0) return null;
  const encoding = typeof report.encoding === 'string' && report.encoding !== '' ? report.encoding : 'UTF-8';
  return { encoding, replaced, nuls };
}

/** "有 3 处无法识别的字节、2 个空字符（NUL）" */
function losses(decoding: Decoding): string {
  const parts: string[] = [];
  if (decoding.replaced > 0) parts.push(`${decoding.replaced} 处无法识别的字节`);
  if (decoding.nuls > 0) parts.push(`${decoding.nuls} 个空字符（NUL）`);
  return `有 ${parts.join('、')}`;
}

export function protectedOpenMessage(path: string, decoding: Decoding): string {
  return `已打开（按 ${decoding.encoding} 解码，${losses(decoding)}；为保护原文件，不会自动保存）：${path}`;
}

export function protectedReloadMessage(decoding: Decoding): string {
  return `已加载外部更改（按 ${decoding.encoding} 解码，${losses(decoding)}；为保护原文件，不会自动保存）`;
}

export function notAutosavedMessage(title: string, decoding: Decoding): string {
  return `「${title}」按 ${decoding.encoding} 解码时${losses(decoding)}，为保护原文件未自动保存；按 Ctrl+S 可确认保存`;
}

export const PROTECTED_SAVE_TITLE = '保存受保护的文件';

/** The question before an explicit save overwrites a protected document's own file. */
export function protectedSaveQuestion(title: string, decoding: Decoding): string {
  const effects: string[] = [];
  if (decoding.replaced > 0) effects.push('无法识别的字节将永久变成替换字符 �');
  if (decoding.nuls > 0) effects.push('空字符会原样写入');
  return (
    `「${title}」按 ${decoding.encoding} 解码时${losses(decoding)}。` +
    `保存将以 UTF-8 覆盖原文件，${effects.join('，')}。确定保存？`
  );
}
