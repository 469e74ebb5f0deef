// What identifies this machine and this program to the broker and to the start-up rules: the
// serial number of the first physical disk, the root file system's id as the fallback, and the
// executable's full path.
//
// Thread safety: any thread; each call reads the system afresh. Nothing here throws; a value that
// cannot be read comes back empty.
#pragma once

#include <string>

namespace twap {

// Serial of the first physical disk (in name order of /sys/block, leaving out loop, ram, zram,
// device-mapper, md and optical devices): device/serial, else the unit serial page
// device/vpd_pg80, with every blank and NUL removed. Empty when none can be read.
std::string ReadDiskSerial();
// The same, below another sysfs block directory (tests).
std::string ReadDiskSerialFrom(const std::string& sysBlockDir);

// The root file system's id in lower-case hexadecimal, cut to 30 characters; empty on failure.
std::string ReadVolumeSerial();

// Full path of the running executable (/proc/self/exe); empty on failure.
std::string ExecutablePath();

}  // namespace twap
