// The tests of the card core: plain C++, built for Linux and for Windows alike.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
