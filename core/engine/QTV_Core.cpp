// The core library's translation unit anchor; the modules of the object
// model, threads and engine live in their own files beside it.
namespace qtv_core_anchor { int unused = 0; }
