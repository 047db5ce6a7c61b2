// Commands that open a window of the native side over the drawer (a file chooser, a save
// dialog, the mail client): while one runs the drawer loses the focus to it, which must
// not count as the user leaving for another application.
let open = 0;

export function native_dialog_open(): boolean {
  return open > 0;
}

export async function during_native_dialog<T>(job: () => Promise<T>): Promise<T> {
  open += 1;
  try {
    return await job();
  } finally {
    open -= 1;
  }
}
