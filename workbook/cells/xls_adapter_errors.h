// The file-format errors moved below the cell model: include "workbook/foundations/xls_adapter_errors.h".
// This forwarding header keeps code written against the old place building until it is updated.
#pragma once

#include "workbook/foundations/xls_adapter_errors.h"
