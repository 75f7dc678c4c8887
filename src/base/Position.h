#pragma once
// An opaque iteration position, as the original collections hand out: null means "none".

struct __POSITION;
using POSITION = __POSITION*;
