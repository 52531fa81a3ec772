// Nothing of its own: the check DLL of one layer exists to show that the layer links
// with the layers below it alone.
