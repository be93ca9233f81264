<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>
<!-- 8-bit text as another program writes it: Latin-1 bytes in a file read as UTF-8 -->
<DATAPACKET Version="2.0">
  <METADATA>
    <FIELDS>
      <FIELD attrname="Straße" fieldtype="string" WIDTH="20"/>
      <FIELD attrname="Code" fieldtype="string" WIDTH="20"/>
      <FIELD attrname="Note" fieldtype="string.uni" WIDTH="40"/>
    </FIELDS>
    <PARAMS/>
  </METADATA>
  <ROWDATA>
    <ROW Straße="Königsallee" Code="_x0041_" Note="one&#9;two&#10;three"/>
    <ROW Straße="Rue de l'Été" Code="A_x_B" Note="über"/>
  </ROWDATA>
</DATAPACKET>
