#pragma once
// --albero: the codes of a code directory (pelvaro --albero D1 D2 CODICI)
// applied to a tree, every one checked before the first is written.

#include "applica/comando.h"
#include "platform/file_system.h"

namespace pelvaro {

// comando.codice is the code directory, comando.bersaglio the tree. Every
// path below either (and below comando.annulla) is reached from its root
// one name at a time, never through a symbolic link: one on the way is
// refused, named, and nothing is written. Every `diverso` line of the
// directory's ELENCO names a file of the tree and its code file
// (PATH.ccc); the tree must hold each as an ordinary file, and each code
// must be whole, hold as many records as the line says and fall within the
// file, several names of one file must have the same code, or nothing is
// written. Then each is applied as one code to one file is, from the last
// line to the first, to the file its check saw. With comando.annulla, a
// new directory that takes the undo code of each file at the same path,
// and an ELENCO of its own that names each undo code, on the disk, before
// its file changes, so that the same command on it gives the tree back,
// whenever the apply stopped; the same command on a directory so left
// goes on with it. Azione::verifica: the same checks, then each file's
// count; writes nothing.
// The exit status: 0; 1 after a message (verifica: 0 all applied, 1
// records missing, 2 after a message).
int applica_albero(const Comando& comando, FileSystem& file_system);

}  // namespace pelvaro
