import './styles/app.css';
import './styles/source-pane.css';
import './styles/markdown-body.css';
import './styles/tabs.css';
import './styles/sidebar.css';
import './styles/controls.css';
import './styles/wysiwyg.css';
import { reportFirstFrame } from './workspace/first-frame';
import { listenForLaunchRequests } from './workspace/launch-requests';
import { startFrontEnd } from './workspace/startup';
import { startupSteps } from './workspace/startup-steps';
import { showTooltipsInWindow } from './presentation/tooltips';

// Benchmarks measure showing the first document from here.
performance.mark('velumen-script-start');

showTooltipsInWindow();
// Files that a later start hands to this window may come at any time from here on.
listenForLaunchRequests();
// Start-up may first wait for the host to read the part of the tab cache that is in its file.
void Promise.resolve(startFrontEnd(startupSteps)).then(reportFirstFrame);
