// The launcher links no C run-time. This file is where replacements for the
// calls that the compiler itself may emit (memset, memcpy for records) go.
