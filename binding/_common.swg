/* Shared by every declaration fragment of the _quilhts module. */
%{
#include <stdint.h>
#include <stddef.h>
%}
%include <stdint.i>

/* Engine failures come back as results; argument errors are SWIG's own
   TypeError/OverflowError. */
%nodefaultctor;
%nodefaultdtor;
