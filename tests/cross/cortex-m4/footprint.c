/* SPDX-FileCopyrightText: 2026 the ruv authors */
/* SPDX-License-Identifier: BSD-3-Clause */
/* The smallest firmware that holds the whole decoder: a table of the eight
 * exports and an entry that only takes the table's address. Linked with
 * --gc-sections, its sections are what the library costs in flash and RAM
 * (plus the three memory functions of freestanding.c). */
#include <ruv.h>

typedef void (*Export)(void);
const Export ruv_exports[] = {
  (Export)RuvDecodeHook,   (Export)RuvDecodeUnhook, (Export)RuvSpeechHeaderUnpack, (Export)RuvDecodeWorkSpaceNeeded,
  (Export)RuvDecodeCreate, (Export)RuvDecodeBlock,  (Export)RuvDBlockQuery,        (Export)RuvDecodeDestroy,
};

const Export *volatile ruv_export_table;

void Reset(void) {
  ruv_export_table = ruv_exports;
  for (;;) {
  }
}
