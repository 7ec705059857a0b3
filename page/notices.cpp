// The notices at the top of the page.
#include "core/core.h"
#include "page/page.h"
