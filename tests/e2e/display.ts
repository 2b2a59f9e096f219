// The virtual X display the tests run on; the run's global set-up starts it.
export async function ensureDisplay(): Promise<string> {
  const display = process.env.VELUMEN_E2E_DISPLAY;
  if (!display) throw new Error('no test display: run through the e2e configuration, which starts one');
  return display;
}
