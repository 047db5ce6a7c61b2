// The page script: makes the one store and mounts the root view into #root.
import './editor/idle_callback';
import { render } from 'preact';
import { PageStore } from './store/page_store';
import { AppRoot } from './views/app_root';
import './style.css';

const store = new PageStore();
const root = document.getElementById('root');
if (root) render(<AppRoot store={store} />, root);
