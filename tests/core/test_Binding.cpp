// The device binding against the tests' library, against no library, and against a library that
// lacks Pelox_SendFrame. Each suite runs in its own process with its own library folder (see
// CMakeLists.txt), because the platform loader reads the library path once, at process start.

#include "Pelox_dll.h"

#include <doctest/doctest.h>

#include <string>

using Failure = Pelox_dll::BindingFailure;

TEST_SUITE("binding-present")
{
    TEST_CASE("every entry point is bound and called with its arguments")
    {
        CHECK(Pelox_dll::Pelox_GetApiVersion() == 210);
        CHECK(Pelox_dll::Pelox_GetPhysicalDevices() == 3);
        const int32_t handle = Pelox_dll::Pelox_OpenDevice(1, 0);
        CHECK(handle == 1001);
        int32_t buffer2 = -1;
        int16_t buffer = -1;
        CHECK(Pelox_dll::Pelox_WaitForBuffer(handle, 0, &buffer2, &buffer) == 0);
        CHECK(buffer == 1);
        CHECK(Pelox_dll::Pelox_SendFrame(handle, Pelox_dll::Points, 2, 5000, 0, 0) == 0);
        CHECK(Pelox_dll::Pelox_StopFrame(handle) == 0);
        CHECK(Pelox_dll::Pelox_CloseDevice(handle) == 0);
        CHECK_FALSE(Pelox_dll::HasFailure());
        CHECK(Pelox_dll::TakeFailure().kind == Failure::None);
    }

    TEST_CASE("result codes have names")
    {
        CHECK(std::string(Pelox_ResultName(PELOX_ERR_RATE)) == "PELOX_ERR_RATE");
        CHECK(std::string(Pelox_ResultName(0)) == "PELOX_OK");
        CHECK(std::string(Pelox_ResultName(7)) == "PELOX_OK");
        CHECK(std::string(Pelox_ResultName(-99)) == "PELOX_ERR_UNKNOWN");
    }
}

TEST_SUITE("binding-libraryMissing")
{
    TEST_CASE("no library: every call fails calmly, and the library is looked for again")
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            CHECK(Pelox_dll::Pelox_GetApiVersion() == 0);
            const Failure failure = Pelox_dll::TakeFailure();
            CHECK(failure.kind == Failure::LibraryMissing);
            CHECK(failure.entryPoint == "Pelox_GetApiVersion");
            CHECK_MESSAGE(!failure.loaderMessage.empty(), failure.loaderMessage);
        }
        CHECK(Pelox_dll::Pelox_GetPhysicalDevices() == -1);
        CHECK(Pelox_dll::Pelox_OpenDevice(1, 0) == 0);
        CHECK(Pelox_dll::Pelox_SendFrame(1, Pelox_dll::Points, 2, 5000, 0, 0) == -1);
        CHECK(Pelox_dll::TakeFailure().kind == Failure::LibraryMissing);
        CHECK(Pelox_dll::TakeFailure().kind == Failure::None); // reading clears it
    }
}

TEST_SUITE("binding-entryPointMissing")
{
    TEST_CASE("a missing entry point fails alone; the rest of the library works")
    {
        const int32_t handle = Pelox_dll::Pelox_OpenDevice(1, 0);
        CHECK(handle != 0);
        CHECK(Pelox_dll::Pelox_SendFrame(handle, Pelox_dll::Points, 2, 5000, 0, 0) == -1);
        const Failure failure = Pelox_dll::TakeFailure();
        CHECK(failure.kind == Failure::EntryPointMissing);
        CHECK(failure.entryPoint == "Pelox_SendFrame");
        CHECK(Pelox_dll::Pelox_CloseDevice(handle) == 0);
        CHECK_FALSE(Pelox_dll::HasFailure());
    }
}
