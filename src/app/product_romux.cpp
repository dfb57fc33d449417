/*
 * Binds product, which start-up and the menu read, to romuxProduct.
 */
#include "app/product.h"
const Product& product = romuxProduct;
