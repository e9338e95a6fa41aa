/*
 * Command set of the M56 spectrometer family (device family type id 21).
 *
 * The M56 devices take exactly the M36 command set (devlink/families/m36.h): the same
 * commands with the same request and reply sizes, status out-values, time-outs and argument
 * shapes, so every m56_ function puts on the wire exactly the frame of the m36_ function of
 * the same name. Both prefixes are made from the one list M36_COMMANDS; only the
 * identification differs (m56_check_ident takes a 9007 reply starting with 'J', type 21).
 */
#ifndef DEVLINK_FAMILIES_M56_H
#define DEVLINK_FAMILIES_M56_H

#include "devlink/families/m36.h"

#ifdef __cplusplus
extern "C" {
#endif

#define M56_DECLARE_ROW(name, command, request, reply, timeout, shape) \
  CMD_DECL_##shape(m56_##name)
M36_COMMANDS(M56_DECLARE_ROW)
M36_DECLARE_FAMILY(m56)
#undef M56_DECLARE_ROW

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_FAMILIES_M56_H */
