// The rule for a daily-notes folder name typed by the user: one plain folder directly
// inside the notes folder, never a path, a hidden folder or one the folder scan skips.
export function is_valid_folder_name(name: string): boolean {
  const trimmed = name.trim();
  if (!trimmed || trimmed.startsWith('.') || /[/\\:]/.test(trimmed)) return false;
  if (trimmed.endsWith('.app')) return false;
  return trimmed !== 'target' && trimmed !== 'node_modules';
}
