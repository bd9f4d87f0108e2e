// The exports of libcumulon: thin shims. Each reads its size and option pointers once into
// named locals, wraps the host vectors in spans and calls the numerical core; nothing else
// happens here, and no exception can cross into the host (the core throws none).
#include "cumulon.h"
