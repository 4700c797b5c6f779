// The device binding against the tests' library, against no library, and against a library that
// lacks Pelox_SendFrame. Each case runs in its own process (see CMakeLists.txt), because the
// platform loader reads the library path once, at process start.

#include "Pelox_dll.h"

#include <QtTest>

using Failure = Pelox_dll::BindingFailure;

class tst_Binding : public QObject
{
    Q_OBJECT
private slots:
    void present();
    void libraryMissing();
    void entryPointMissing();
};

void tst_Binding::present()
{
    QCOMPARE(Pelox_dll::Pelox_GetApiVersion(), int16_t(210));
    QCOMPARE(Pelox_dll::Pelox_GetPhysicalDevices(), 3);
    const int32_t handle = Pelox_dll::Pelox_OpenDevice(1, 0);
    QVERIFY(handle != 0);
    int32_t buffer2 = -1;
    int16_t buffer = -1;
    QCOMPARE(Pelox_dll::Pelox_WaitForBuffer(handle, 0, &buffer2, &buffer), 0);
    QCOMPARE(buffer, int16_t(1));
    QCOMPARE(Pelox_dll::Pelox_SendFrame(handle, Pelox_dll::Points, 2, 5000, 0, 0), 0);
    QCOMPARE(Pelox_dll::Pelox_StopFrame(handle), 0);
    QCOMPARE(Pelox_dll::Pelox_CloseDevice(handle), 0);
    QVERIFY(!Pelox_dll::HasFailure());
    QCOMPARE(Pelox_dll::TakeFailure().kind, Failure::None);
}

void tst_Binding::libraryMissing()
{
    for (int attempt = 0; attempt < 2; ++attempt) { // a missing library is looked for again
        QCOMPARE(Pelox_dll::Pelox_GetApiVersion(), int16_t(0));
        const Failure failure = Pelox_dll::TakeFailure();
        QCOMPARE(failure.kind, Failure::LibraryMissing);
        QCOMPARE(failure.entryPoint, std::string("Pelox_GetApiVersion"));
        QVERIFY2(failure.loaderMessage.find("libpelox.so") != std::string::npos,
                 failure.loaderMessage.c_str());
    }
    QCOMPARE(Pelox_dll::Pelox_GetPhysicalDevices(), -1);
    QCOMPARE(Pelox_dll::Pelox_OpenDevice(1, 0), 0);
    QCOMPARE(Pelox_dll::Pelox_SendFrame(1, Pelox_dll::Points, 2, 5000, 0, 0), -1);
    QCOMPARE(Pelox_dll::TakeFailure().kind, Failure::LibraryMissing);
    QCOMPARE(Pelox_dll::TakeFailure().kind, Failure::None); // reading clears it
}

void tst_Binding::entryPointMissing()
{
    const int32_t handle = Pelox_dll::Pelox_OpenDevice(1, 0);
    QVERIFY(handle != 0);
    QCOMPARE(Pelox_dll::Pelox_SendFrame(handle, Pelox_dll::Points, 2, 5000, 0, 0), -1);
    const Failure failure = Pelox_dll::TakeFailure();
    QCOMPARE(failure.kind, Failure::EntryPointMissing);
    QCOMPARE(failure.entryPoint, std::string("Pelox_SendFrame"));
    QVERIFY2(failure.loaderMessage.find("Pelox_SendFrame") != std::string::npos,
             failure.loaderMessage.c_str());
    QCOMPARE(Pelox_dll::Pelox_CloseDevice(handle), 0); // the rest of the library still works
    QVERIFY(!Pelox_dll::HasFailure());
}

QTEST_APPLESS_MAIN(tst_Binding)
#include "tst_Binding.moc"
