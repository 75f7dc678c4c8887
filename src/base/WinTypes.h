#pragma once
// The integer types and truth values of the Windows interfaces that the library keeps: BOOL
// results (nonzero for success) and the fixed-size fields of records such as DCB.

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
