import './styles/app.css';
import './styles/source-pane.css';
import './styles/markdown-body.css';
import './styles/tabs.css';
import './styles/sidebar.css';
import './styles/controls.css';
import './styles/wysiwyg.css';
import { provideFileOperations } from './workspace/file-operations';
import { provideLaunchRequests } from './workspace/launch-requests';
import { provideAppearance } from './presentation/provide-appearance';
import { provideWysiwyg } from './wysiwyg/mode';
import { reportFirstFrame } from './workspace/first-frame';
import { startFrontEnd } from './workspace/startup';

// Benchmarks measure showing the first document from here.
performance.mark('velumen-script-start');

// Features that own a start-up step or a pipeline step (theme, display mode, typography, tab
// cache, autosave, file stamps, the rich-text editor, the keyboard map) hand their operations
// to `provide` from workspace/extension-points here, before start-up runs.
provideFileOperations();
provideLaunchRequests();
provideAppearance();
provideWysiwyg();
// Start-up may first wait for the host to read the part of the tab cache that is in its file.
void Promise.resolve(startFrontEnd()).then(reportFirstFrame);
