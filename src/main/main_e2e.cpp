// The end-to-end test build: the program itself, with WebDriver allowed to drive its
// window. Never shipped.
#include "main/app.h"

int main() { return qn::run_application(qn::AppOptions{.allow_automation = true}); }
