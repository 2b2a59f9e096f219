import './styles/app.css';
import 'katex/dist/katex.min.css';
import './styles/source-pane.css';
import './styles/markdown-body.css';
import './styles/tabs.css';
import './styles/sidebar.css';
import { startFrontEnd } from './workspace/startup';

// Parts that land later hand their operations to `provide` (workspace/extension-points) here,
// before start-up runs.
startFrontEnd();
