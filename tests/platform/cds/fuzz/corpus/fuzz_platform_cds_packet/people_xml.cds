<?xml version="1.0" standalone="yes"?>
<DATAPACKET Version="2.0">
  <METADATA>
    <FIELDS>
      <FIELD attrname="ID" fieldtype="i4" readonly="true" SUBTYPE="Autoinc"/>
      <FIELD attrname="Name" fieldtype="string" WIDTH="30" required="true"/>
      <FIELD attrname="City" fieldtype="string.uni" WIDTH="20"/>
      <FIELD attrname="Price" fieldtype="r8" SUBTYPE="Money"/>
      <FIELD attrname="Joined" fieldtype="date"/>
      <FIELD attrname="Active" fieldtype="boolean"/>
      <FIELD attrname="Notes" fieldtype="bin.hex" SUBTYPE="Text"/>
      <FIELD attrname="Photo" fieldtype="bin.hex" SUBTYPE="Graphics"/>
    </FIELDS>
    <PARAMS/>
  </METADATA>
  <ROWDATA>
    <ROW ID="1" Name="Ann" City="O&apos;Brien" Price="12.5" Joined="20240229" Active="TRUE" Notes="bGluZTEKbGluZTI=" Photo="iVBORw=="/>
    <ROW ID="2" Name="Bo &amp; Co" City="K&#246;ln"/>
  </ROWDATA>
</DATAPACKET>
