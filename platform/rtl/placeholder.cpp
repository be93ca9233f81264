// Run-time library layer.
