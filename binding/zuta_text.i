/* Text scanning, numbers, UTF-8, byte order, file helpers and tpdb files
   (zuta/ZUTA_string.h, misc.h, oswrappers.h, tpdb_io.h) serve callers in
   the same process only: scripts reach tpdb files through the parametric
   voice loader, so nothing of them is declared to the module. */
