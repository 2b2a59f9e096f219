// Which image addresses name files on this machine, and the path each one stands for.

const DRIVE_PATH = /^[a-zA-Z]:[\\/]/;

/** True for a drive path or an address that begins with a single "/". */
export function isLocalImageAddress(src: string): boolean {
  return DRIVE_PATH.test(src) || (src.startsWith('/') && !src.startsWith('//'));
}

/**
 * The renderer percent-encodes addresses; decoding its escapes gives the path as the
 * Markdown text wrote it. A run that is not valid UTF-8 is left as it stands.
 */
export function decodePercentEscapes(src: string): string {
  return src.replace(/(?:%[0-9A-Fa-f]{2})+/g, (run) => {
    try {
      return decodeURIComponent(run);
    } catch {
      return run;
    }
  });
}

/** The local path behind an image address, or null when the address is not local. */
export function localImagePath(src: string): string | null {
  return isLocalImageAddress(src) ? decodePercentEscapes(src) : null;
}
