#pragma once
// --albero: the codes of a code directory (pelvaro --albero D1 D2 CODICI)
// applied to a tree, every one checked before the first is written.

#include "applica/comando.h"
#include "platform/file_system.h"

namespace pelvaro {

// comando.codice is the code directory, comando.bersaglio the tree. Every
// `diverso` line of the directory's ELENCO names a file of the tree and its
// code file (PATH.ccc); the tree must hold each as an ordinary file, and each
// code must be whole, hold as many records as the line says and fall within
// the file, or nothing is written. Then each is applied in turn as one code
// to one file is. With comando.annulla, a new directory that takes the undo
// code of each file at the same path, and an ELENCO of its own, so that the
// same command on it gives the tree back. Azione::verifica: the same checks,
// then each file's count; writes nothing.
// The exit status: 0; 1 after a message (verifica: 0 all applied, 1
// records missing, 2 after a message).
int applica_albero(const Comando& comando, FileSystem& file_system);

}  // namespace pelvaro
