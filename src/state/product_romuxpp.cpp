// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/product.h"
const Product& product = romuxppProduct;
