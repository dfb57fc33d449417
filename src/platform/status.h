// SPDX-License-Identifier: GPL-2.0-or-later
// How an operation ended: one enumeration for every layer. The DOS
// function codes (1-17), the file layer's (100-106), the critical errors
// (150-162) and the verify difference (255) keep the numbers that users and
// scripts know; the outcomes that have a text of their own and no code sit
// in the gap below 253. Words for them are made in one place, above.
#pragma once
#include <cstdint>

enum class Status : uint8_t {
    Ok = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InvalidAccessCode = 12,
    InvalidDrive = 15,
    DiskReadError = 100,
    DiskWriteError = 101,
    WriteProtected = 150,
    DriveNotReady = 152,
    EndMissing = 245,        // an Intel hex file ended before its end record
    BeyondEprom = 246,       // a byte would land where the board's EPROM type is never read
    NoLoadableSegment = 247, // an ELF file with nothing to load: an object not yet linked
    CountMismatch = 248,     // an S5/S6 count that is not the data records before it
    AddressConflict = 249,   // a byte would land where the load put another
    InvalidFile = 250,       // a line that is not a record of the format
    ChecksumError = 251,     // a record whose checksum does not match
    NotInstalled = 252,      // the printer port is not there
    PortStopped = 253,       // the printer port stopped answering
    LoadStopped = 254,       // Esc in the menu program, a stop signal on the command line
    VerifyDifference = 255,  // a byte did not read back as written
};

// An I/O result code of the file layer as a status, and back.
constexpr Status StatusOfCode(uint8_t code) { return static_cast<Status>(code); }
constexpr uint8_t CodeOf(Status status) { return static_cast<uint8_t>(status); }


constexpr bool Stopped(Status status) { return status == Status::LoadStopped || status == Status::PortStopped; }
