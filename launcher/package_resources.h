/* Numbers of a package's own resources, as the launcher reads them and as
   mkpackage and the bench write them. Plain defines, so that C, C++ and
   the bench's driver can all read this one file. */
#pragma once

/* Both payload entries are of this type, always in integer form. */
#define PAYLOAD_RESOURCE_TYPE 99
/* The inflater library; optional. */
#define INFLATER_RESOURCE_ID 1
/* The payload program; required. */
#define PAYLOAD_RESOURCE_ID 2
