#include "counts.h"

int gTestLibStarts[2];
int gTestLibStops[2];
