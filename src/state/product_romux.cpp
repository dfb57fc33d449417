/*
 * Binds the program-wide product reference to the ROMUX constants.
 */
#include "state/product.h"
const Product& product = romuxProduct;
