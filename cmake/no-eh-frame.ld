/* Launcher.exe throws no exception, so no DWARF unwind data is ever read:
   the .eh_frame that the C run-time's start-up objects and libgcc's helpers
   bring is dropped.  Without it the start-up code hands a null frame table
   to a libgcc DLL's registration, which ignores it. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .text;
