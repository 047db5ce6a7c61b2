// The page script: mounts the root view into #root.
import { render } from 'preact';
import './style.css';

// Placeholder root view; the views mount here as they are written.
function AppRoot() {
  return null;
}

const root = document.getElementById('root');
if (root) render(<AppRoot />, root);
