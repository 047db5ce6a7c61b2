// Quillnest: a notes drawer at the bottom of the screen.
#include "main/app.h"

int main() { return qn::run_application(qn::AppOptions{}); }
