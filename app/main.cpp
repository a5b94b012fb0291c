/*
 * Entry point: wxIMPLEMENT_APP creates a MyApp and runs the wxWidgets event loop.
 */
#include "MyApp.h"

wxIMPLEMENT_APP(MyApp);
