// The values form controls hand out and take live with the object properties they travel in.
#pragma once

#include "workbook/drawingml/control_values.h"
