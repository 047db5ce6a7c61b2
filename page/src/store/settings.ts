// The notes folder's settings as the store holds them; the reader and writer are the
// note model's.
export { default_settings, type Settings, type TagGroup } from '../model';
