#include "brennor/descriptions_page.h"

#include <gtest/gtest.h>
