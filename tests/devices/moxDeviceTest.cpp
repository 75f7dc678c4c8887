/*
 * Checks the device value classes. The port-bound devices (CCTV and printer) take one shared
 * constructor list: name, host, port type, port number, baud rate, byte size, parity, stop bits.
 * The classes differ only in the device type they set and in their runtime class, both under
 * CmoxComDevice. The e-mail device derives from CmoxDevice directly and has its own argument
 * order. The tests also check that copies and assignments own their strings, and that the stored
 * device type is a plain field apart from the runtime class.
 */
#include "devices/moxDevice.h"

#include <gtest/gtest.h>

namespace {

TEST(moxDevice, PortDevicesShareTheParameterListButNotTheType) {
    const CmoxCCTVDevice cctv(u"Gate camera", u"WS-01", CqelComPort::PortCOM, 2, 9600, 8, 0, 0);
    // The same arguments as the camera, so any difference between the two objects comes from the
    // class alone.
    const CmoxPrinterDevice printer(u"Gate camera", u"WS-01", CqelComPort::PortCOM, 2, 9600, 8, 0, 0);
    EXPECT_EQ(cctv.GetDeviceType(), moxDeviceCCTV);
    EXPECT_EQ(printer.GetDeviceType(), moxDevicePrinter);

    EXPECT_TRUE(cctv.IsKindOf(RUNTIME_CLASS(CmoxComDevice)));
    EXPECT_TRUE(cctv.IsKindOf(RUNTIME_CLASS(CmoxDevice)));
    EXPECT_FALSE(cctv.IsKindOf(RUNTIME_CLASS(CmoxPrinterDevice)));
    EXPECT_STREQ(printer.GetRuntimeClass()->m_lpszClassName, "CmoxPrinterDevice");
}

TEST(moxDevice, PortDeviceCarriesEveryArgumentInItsPlace) {
    // Each argument gets its own distinct value, so a swap of two parameters in the constructor
    // would show up in one of the getters.
    const CmoxPrinterDevice printer(u"Printer", u"WS-02", CqelComPort::PortLPT, 3, 19200, 7, 2, 1);
    EXPECT_EQ(printer.GetName(), u"Printer");
    EXPECT_EQ(printer.GetHostName(), u"WS-02");
    EXPECT_EQ(printer.GetPortType(), CqelComPort::PortLPT);
    EXPECT_EQ(printer.GetPortNum(), 3);
    EXPECT_EQ(printer.GetBaudRate(), 19200);
    EXPECT_EQ(printer.GetByteSize(), 7);
    EXPECT_EQ(printer.GetParity(), 2);
    EXPECT_EQ(printer.GetStopBits(), 1);
}

// The constructor takes server and port first and the sender name before the address.
TEST(moxDevice, EmailDeviceTakesItsArgumentsInConstructorOrder) {
    const CmoxEmailDevice mail(u"Mail", u"WS-03", u"smtp.example.org", 587, u"alarm", u"s3cret", u"Alarm Desk",
                               u"alarm@example.org");
    EXPECT_EQ(mail.GetDeviceType(), moxDeviceEmail);
    EXPECT_EQ(mail.GetSMTPHost(), u"smtp.example.org");
    EXPECT_EQ(mail.GetPortNum(), 587);
    EXPECT_EQ(mail.GetUserName(), u"alarm");
    EXPECT_EQ(mail.GetPassword(), u"s3cret");
    EXPECT_EQ(mail.GetSenderName(), u"Alarm Desk");
    EXPECT_EQ(mail.GetSenderAddress(), u"alarm@example.org");
    EXPECT_TRUE(mail.IsKindOf(RUNTIME_CLASS(CmoxDevice)));
    EXPECT_FALSE(mail.IsKindOf(RUNTIME_CLASS(CmoxComDevice)));
}

TEST(moxDevice, CopiesAreIndependent) {
    // The password is long enough to need storage of its own, so a shallow copy would share it and
    // the change below would show through.
    CmoxEmailDevice original(u"Mail", u"WS", u"host", 25, u"user", u"a long password beyond any small buffer",
                             u"Name", u"a@b.c");
    CmoxEmailDevice copy = original;
    original.SetPassword(u"changed");
    EXPECT_EQ(copy.GetPassword(), u"a long password beyond any small buffer");

    // The target starts with all fields empty, so after assignment every value must come from
    // original, including the password changed above.
    CmoxEmailDevice assigned(u"", u"", u"", 0, u"", u"", u"", u"");
    assigned = original;
    EXPECT_EQ(assigned.GetPassword(), u"changed");
    EXPECT_EQ(assigned.GetSMTPHost(), u"host");

    CmoxPagingDevice paging(u"Pager", u"WS", u"/var/spool/paging");
    CmoxPagingDevice pagingCopy = paging;
    // Clearing the source's spooler directory must not touch the copy.
    paging.SetSpoolerDir(u"");
    EXPECT_EQ(pagingCopy.GetSpoolerDir(), u"/var/spool/paging");
    EXPECT_EQ(pagingCopy.GetDeviceType(), moxDevicePaging);
}

// The type can be changed; the class does not keep it in line.
TEST(moxDevice, DeviceTypeCanBeChanged) {
    CmoxCCTVDevice device(u"", u"", CqelComPort::PortCOM, 0, 0, 0, 0, 0);
    device.SetDeviceType(moxDevicePrinter);
    EXPECT_EQ(device.GetDeviceType(), moxDevicePrinter);
    // The runtime class stays CmoxCCTVDevice, whatever GetDeviceType now reports.
    EXPECT_TRUE(device.IsKindOf(RUNTIME_CLASS(CmoxCCTVDevice)));
}

}  // namespace
